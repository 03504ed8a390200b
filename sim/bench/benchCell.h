#pragma once
// The simulated bench's shared cell: the SMU simulator publishes the state of the cell on its
// channel (current, terminal voltage, true state of charge) after every command it handles;
// the MCU simulator reads it for each frame it sends, so that both simulators see one cell.
//
// The shared file (default `<virtual port folder>/bench-cell`, a regular file, so the port
// lists never show it) is mapped by both processes. Either side opens it without following a
// link and only when it is a regular file of this user that group and others may not write. Layout,
// version 1, 72 bytes, host byte order (little-endian on the machines we run on), every field
// 8-byte aligned:
//
//   offset  size  field
//        0     8  magic "VHBENCH" and a NUL
//        8     4  version, 1
//       12     4  size of the layout in bytes, 72
//       16     8  sequence: odd while the writer changes the values, even when they are whole
//       24     8  time_s        double: the SMU simulator's own seconds at the state
//       32     8  current_mA    double: positive charges the cell (the SMU's convention)
//       40     8  voltage_mV    double: at the cell's terminals
//       48     8  soc_pct       double: the cell's true state of charge, 100 % = its full OCV
//       56     8  capacity_mAh  double: the cell's nominal capacity
//       64     8  writer_pid    the publishing process, for a reader to tell a stale file
//
// Torn reads: the sequence is a seqlock. The writer makes it odd, writes the values, makes it
// even again (release); a reader takes the values only when the sequence was even and the same
// before and after it read them (acquire), and otherwise tries again a bounded number of times.
// A reader never blocks the writer and the writer never waits.
#include <cstdint>
#include <optional>
#include <string>

namespace bench {

struct CellState {
    double time_s = 0;
    double current_mA = 0;
    double voltage_mV = 0;
    double soc_pct = 0;
    double capacity_mAh = 0;
};

constexpr std::uint32_t layoutVersion = 1;
constexpr std::uint32_t layoutSize = 72;

// The shared file's default place: `bench-cell` in the given folder (the virtual port folder).
std::string defaultCellPath(const std::string& portDirectory);

// The SMU simulator's side. Owned by one thread.
class CellPublisher {
public:
    // Creates (mode 0600) or takes over the file (a stale one from an ended publisher is reset);
    // throws std::runtime_error with the cause when the file is refused (see above) or a live
    // publisher holds it.
    explicit CellPublisher(const std::string& path);
    ~CellPublisher(); // removes the file: a reader then sees no bench
    CellPublisher(const CellPublisher&) = delete;
    CellPublisher& operator=(const CellPublisher&) = delete;

    void publish(const CellState& state);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* map_ = nullptr;
    std::uint64_t inode_ = 0;
};

// The MCU simulator's side. Owned by one thread; opens the file lazily, so it may start first.
class CellReader {
public:
    explicit CellReader(std::string path);
    ~CellReader();
    CellReader(const CellReader&) = delete;
    CellReader& operator=(const CellReader&) = delete;

    // The latest whole state; none while there is no file of this layout, while the publisher
    // has ended, or when the writer kept the values changing through every bounded retry.
    std::optional<CellState> read();
    // The last read() found a live publisher but the writer was changing the values through
    // every retry (a writer descheduled mid-update on a loaded machine): the cell is there.
    bool busy() const { return busy_; }
    // Why the file under the name was refused at the last read(); empty when it was not.
    const std::string& refusal() const { return refusal_; }

private:
    bool open();
    void close();

    std::string path_;
    std::string refusal_;
    void* map_ = nullptr;
    std::uint64_t inode_ = 0;
    bool busy_ = false;
};

} // namespace bench

// The zip writer at the 32-bit boundary: 0xFFFFFFFF is what zip reserves for "see the ZIP64
// field", so an entry of that size is refused (this writer has no ZIP64) and one byte less is
// still an ordinary entry that libzip reads.
#include "workbookError.h"
#include "zipWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/mman.h>
#include <zip.h>

using workbook::detail::fitsZip32;
using workbook::detail::ZipWriter;

namespace {

// A read-only view of `size` zero bytes that costs no memory: untouched anonymous pages.
class Zeros {
public:
    explicit Zeros(std::size_t size) : size_(size) {
        data_ =
            ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~Zeros() {
        if (data_ != MAP_FAILED)
            ::munmap(data_, size_);
    }
    bool ok() const { return data_ != MAP_FAILED; }
    std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

private:
    std::size_t size_;
    void* data_;
};

} // namespace

TEST(ZipLimits, ThirtyTwoBitFieldsStopOneBelowTheReservedValue) {
    const std::pair<std::uint64_t, bool> cases[] = {{0, true},
                                                    {0xFFFFFFFEu, true},
                                                    {0xFFFFFFFFu, false},
                                                    {0x100000000u, false},
                                                    {UINT64_MAX, false}};
    for (const auto& [value, fits] : cases)
        EXPECT_EQ(fitsZip32(value), fits) << std::hex << value;
}

TEST(ZipLimits, AnEntryOfExactly0xFFFFFFFFBytesIsRefused) {
    Zeros zeros(0xFFFFFFFFu);
    ASSERT_TRUE(zeros.ok());
    QTemporaryDir dir;
    ZipWriter zip(dir.filePath("big.zip").toStdString(), 1);
    zip.beginEntry("big.bin");
    // Refused before a byte of it is taken: this costs nothing.
    try {
        zip.add(zeros.view());
        FAIL() << "an entry of 0xFFFFFFFF bytes was taken";
    } catch (const workbook::WorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find("big.bin reaches 4 GiB"), std::string::npos)
            << e.what();
    }
}

// The largest entry written for real (about 4 MB on the disk, some seconds of deflate), read
// back whole by libzip, which checks its size and CRC. One byte more is refused and leaves the
// entry as it was.
TEST(ZipLimits, AnEntryOfOneByteLessIsReadByLibzip) {
    constexpr std::uint64_t largest = 0xFFFFFFFEu;
    Zeros zeros(largest);
    ASSERT_TRUE(zeros.ok());
    QTemporaryDir dir;
    const std::string path = dir.filePath("largest.zip").toStdString();
    {
        ZipWriter zip(path, 1);
        zip.beginEntry("largest.bin");
        zip.add(zeros.view());
        EXPECT_THROW(zip.add(std::string_view("\0", 1)), workbook::WorkbookError);
        zip.endEntry();
        zip.finish();
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    zip_stat_t st;
    zip_stat_init(&st);
    ASSERT_EQ(zip_stat(archive, "largest.bin", 0, &st), 0);
    EXPECT_EQ(st.size, largest);
    zip_file_t* entry = zip_fopen(archive, "largest.bin", 0);
    ASSERT_NE(entry, nullptr);
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    bool zeroOnly = true;
    for (zip_int64_t n; (n = zip_fread(entry, buffer.data(), buffer.size())) > 0;) {
        total += std::uint64_t(n);
        zeroOnly = zeroOnly && buffer[0] == 0 && buffer[std::size_t(n) - 1] == 0;
    }
    EXPECT_EQ(total, largest) << "libzip stopped early (a CRC or size mismatch)";
    EXPECT_TRUE(zeroOnly);
    EXPECT_EQ(zip_fclose(entry), 0);
    zip_close(archive);
}

#include "zipFixture.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wbtest {

namespace {

void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string deflateChunk(z_stream& z, const std::string& input, int flush) {
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    char buffer[1 << 16];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

} // namespace

void writeZip(const std::string& path, const Parts& parts) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "zip_open " << path << " failed: " << error;
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0)
            << zip_strerror(zip);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

Parts minimalWorkbook(const std::string& sheetData, const std::string& sharedStrings) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    Parts parts;
    parts.emplace_back(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)");
    parts.emplace_back(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
    parts.emplace_back(
        "xl/workbook.xml",
        "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
            "\"><sheets>"
            "<sheet name=\"Sheet\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    std::string bookRels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!sharedStrings.empty())
        bookRels += "<Relationship Id=\"rId2\" Type=\"" + rel +
                    "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    bookRels += "</Relationships>";
    parts.emplace_back("xl/_rels/workbook.xml.rels", bookRels);
    parts.emplace_back("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" +
                                                       sheetData + "</sheetData></worksheet>");
    if (!sharedStrings.empty())
        parts.emplace_back("xl/sharedStrings.xml",
                           "<sst xmlns=\"" + main + "\">" + sharedStrings + "</sst>");
    return parts;
}

DeflatedEntry deflateRepeated(const std::string& name, const std::string& prefix,
                              const std::string& unit, std::uint64_t count,
                              const std::string& suffix) {
    DeflatedEntry entry;
    entry.name = name;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // After a full flush the compressor forgets what came before, so every further copy of
    // unit compresses to the same bytes.
    entry.compressed = deflateChunk(z, prefix, Z_FULL_FLUSH);
    const std::string first = deflateChunk(z, unit, Z_FULL_FLUSH);
    const std::string repeated = deflateChunk(z, unit, Z_FULL_FLUSH);
    EXPECT_EQ(first, repeated);
    entry.compressed += first;
    for (std::uint64_t i = 1; i < count; ++i)
        entry.compressed += repeated;
    entry.compressed += deflateChunk(z, suffix, Z_FINISH);
    deflateEnd(&z);

    const auto crcOf = [](const std::string& s) {
        return crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size()));
    };
    uLong crc = crcOf(prefix);
    const uLong unitCrc = crcOf(unit);
    for (std::uint64_t i = 0; i < count; ++i)
        crc = crc32_combine(crc, unitCrc, z_off_t(unit.size()));
    crc = crc32_combine(crc, crcOf(suffix), z_off_t(suffix.size()));
    entry.crc = std::uint32_t(crc);
    entry.size = prefix.size() + unit.size() * count + suffix.size();
    return entry;
}

std::string rawZip(const Parts& stored, const std::vector<DeflatedEntry>& deflated,
                   std::uint64_t declaredSize) {
    struct Item {
        std::string name;
        std::uint16_t method;
        const std::string* data;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint32_t offset = 0;
    };
    std::vector<Item> items;
    for (const auto& [name, data] : stored)
        items.push_back({name, 0, &data,
                         std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                             uInt(data.size()))),
                         std::uint32_t(data.size())});
    for (const DeflatedEntry& e : deflated)
        items.push_back(
            {e.name, 8, &e.compressed, e.crc, std::uint32_t(declaredSize ? declaredSize : e.size)});

    std::string out;
    const auto header = [&](const Item& it, bool central) {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(out, 20); // made by
        put16(out, 20);     // needed to extract
        put16(out, 0);      // flags
        put16(out, it.method);
        put16(out, 0);    // time
        put16(out, 0x21); // date: 1980-01-01
        put32(out, it.crc);
        put32(out, std::uint32_t(it.data->size()));
        put32(out, it.size);
        put16(out, std::uint32_t(it.name.size()));
        put16(out, 0); // extra field
        if (central) {
            put16(out, 0); // comment
            put16(out, 0); // disk
            put16(out, 0); // internal attributes
            put32(out, 0); // external attributes
            put32(out, it.offset);
        }
        out += it.name;
    };
    for (Item& it : items) {
        it.offset = std::uint32_t(out.size());
        header(it, false);
        out += *it.data;
    }
    const std::uint32_t centralStart = std::uint32_t(out.size());
    for (const Item& it : items)
        header(it, true);
    const std::uint32_t centralSize = std::uint32_t(out.size()) - centralStart;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(items.size()));
    put16(out, std::uint32_t(items.size()));
    put32(out, centralSize);
    put32(out, centralStart);
    put16(out, 0);
    return out;
}

std::string readZipEntry(const std::string& path, const std::string& name) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        ADD_FAILURE() << "cannot open " << path << " as zip: " << error;
        return {};
    }
    std::string text;
    zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
    if (!file) {
        ADD_FAILURE() << path << " has no entry " << name;
    } else {
        char buffer[1 << 16];
        zip_int64_t got;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(got));
        EXPECT_EQ(got, 0) << "reading " << name << " failed";
        zip_fclose(file);
    }
    zip_discard(zip);
    return text;
}

std::vector<std::string> zipEntryNames(const std::string& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        ADD_FAILURE() << "cannot open " << path << " as zip: " << error;
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.emplace_back(zip_get_name(zip, zip_uint64_t(i), 0));
    zip_discard(zip);
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

TempDir::TempDir() {
    char name[] = "/tmp/varnholt-workbook-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made)
        ADD_FAILURE() << "mkdtemp failed";
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (path_ != "/tmp")
        std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace wbtest

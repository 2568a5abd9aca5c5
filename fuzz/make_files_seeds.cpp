// Writes the seed files of the file readers' fuzz target into the folder given as the argument: ini texts
// (sections, keys, quoted values, comments, blanks and a key before any section) behind a 0 byte, and
// zip archives made with libzip (stored and deflated entries, a folder entry, an empty entry) behind a 1
// byte, among them bombs: an entry of 14 MB of zeros, and one of 1 MB then one of 7.5 MB, together past
// the 8 MB the target lets an archive extract.
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Save(const std::string& path, uint8_t reader, const std::vector<uint8_t>& bytes) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fputc(reader, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

struct Entry {
    const char* name;
    std::string content;
    bool stored;
};

// An archive of the entries, written by libzip to a file beside the seeds and read back.
std::vector<uint8_t> Archive(const std::string& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return {};
    for (const Entry& entry : entries) {
        if (entry.content.empty() && entry.name[std::string(entry.name).size() - 1] == '/') {
            zip_dir_add(archive, entry.name, ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        if (index >= 0 && entry.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    std::vector<uint8_t> bytes = Read(path);
    std::remove(path.c_str());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::vector<std::string> texts = {
        "[game]\r\nname=\"Hornclash\"\r\nlevel=3\r\n\r\n[audio]\r\nvolume = 0.5\r\n",
        "stray=1\n[a]\nx=1\n; a comment\n[a]\nx=2\n  [b]  \n y = \"two words\" \n[c\nz=\n",
        "[SYSTEM_COMMAND]\nINI_FILE_FLUSH=NOW\n[keys]\n=empty\nk=\"unterminated\n",
    };
    for (size_t i = 0; i < texts.size(); ++i)
        Save(folder + "/ini" + std::to_string(i), 0, std::vector<uint8_t>(texts[i].begin(), texts[i].end()));
    const std::string scratch = folder + "/archive.tmp";
    Save(folder + "/zip-mixed", 1,
         Archive(scratch, {{"readme.txt", std::string(300, 'r'), false},
                           {"levels/", "", false},
                           {"levels/one.dat", "0123456789abcdef", true},
                           {"empty.txt", "", true}}));
    Save(folder + "/zip-one", 1, Archive(scratch, {{"a", "a tiny entry", true}}));
    Save(folder + "/zip-bomb", 1, Archive(scratch, {{"zeros", std::string(14u << 20, '\0'), false}}));
    Save(folder + "/zip-bomb-total", 1,
         Archive(scratch, {{"first", std::string(1u << 20, '\0'), false},
                           {"second", std::string(15u << 19, '\0'), false}}));
    return 0;
}

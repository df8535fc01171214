#pragma once
// The archive layer: a small writer interface over minizip, so that packing
// and its failure handling can be tested with a writer that fails on demand.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Every operation returns 0 on success or a non-zero error code.
class IZipWriter {
public:
    virtual ~IZipWriter() = default;
    // Creates a new archive at the path (an existing file is replaced).
    virtual int Open(const std::filesystem::path& archive) = 0;
    // Adds an empty folder entry ("name/").
    virtual int AddFolder(const std::string& name, std::time_t modified) = 0;
    // Adds a deflated file entry with the bytes.
    virtual int AddFile(const std::string& name, std::time_t modified, std::string_view bytes) = 0;
    // Writes the central directory and closes the file; also releases a
    // half-written archive after an error.
    virtual int Close() = 0;
};

// The minizip writer; every library result is checked.
std::unique_ptr<IZipWriter> MakeMinizipWriter();

// Error codes of the packing itself (the writer's codes pass through).
enum ZipFolderError : int {
    kZipFolderUnreadable = 1001,   // the folder or one of its files cannot be read
    kZipTargetUnusable = 1002,     // the archive's folder cannot be created
    kZipRenameFailed = 1003,       // the finished archive cannot take its name
    kZipSyncFailed = 1004,         // the archive could not be flushed to disk
};

// Packs the folder tree into target/name. The archive is built under a
// temporary name beside it and takes its name only when every entry was
// added and the archive was closed without error; on failure the temporary
// file is removed and a file of the archive's name is left as it was. Entries are named by their path relative to the
// folder with "/" between levels, in name order. An empty target means the
// current folder. Returns 0 on success.
int ZipFolder(const std::filesystem::path& folder, const std::string& name,
              const std::filesystem::path& target, IZipWriter& writer);

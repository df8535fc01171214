#include <zip.h>

#include <cstring>

#include "testing/ZipWriter.h"

namespace {

constexpr int kNotOpen = ZIP_PARAMERROR;

zip_fileinfo FileInfo(std::time_t modified) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    std::tm local {};
    if (localtime_r(&modified, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    return info;
}

class MinizipWriter final : public IZipWriter {
public:
    ~MinizipWriter() override { Close(); }

    int Open(const std::filesystem::path& archive) override {
        if (zip_)
            return kNotOpen;
        zip_ = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
        return zip_ ? ZIP_OK : ZIP_ERRNO;
    }

    int AddFolder(const std::string& name, std::time_t modified) override {
        return AddEntry(name.ends_with('/') ? name : name + "/", modified, {}, 0);
    }

    int AddFile(const std::string& name, std::time_t modified, std::string_view bytes) override {
        return AddEntry(name, modified, bytes, Z_DEFAULT_COMPRESSION);
    }

    int Close() override {
        if (!zip_)
            return ZIP_OK;
        const int result = zipClose(zip_, nullptr);
        zip_ = nullptr;
        return result;
    }

private:
    int AddEntry(const std::string& name, std::time_t modified, std::string_view bytes, int level) {
        if (!zip_)
            return kNotOpen;
        const zip_fileinfo info = FileInfo(modified);
        const int method = level == 0 ? 0 : Z_DEFLATED;
        int result = zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           method, level, 0);
        if (result != ZIP_OK)
            return result;
        if (!bytes.empty())
            result = zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size()));
        const int closed = zipCloseFileInZip(zip_);
        return result != ZIP_OK ? result : closed;
    }

    zipFile zip_ = nullptr;
};

} // namespace

std::unique_ptr<IZipWriter> MakeMinizipWriter() { return std::make_unique<MinizipWriter>(); }

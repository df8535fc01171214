#include "testing/DailyTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Common/GlobalFun.h"
#include "platform/FileDescriptor.h"
#include "testing/PathPart.h"

namespace fs = std::filesystem;

namespace {

using platform::FileDescriptor;

struct TableShape {
    bool empty = true;
    bool crlf = false;           // the table's first line ends with CR LF
    bool endsWithLine = true;    // the last byte is LF (or the file is empty)
    bool endsWithCr = false;     // cut between CR and LF
};

// Reads the first line end and the last byte of the open table.
TableShape ReadShape(int fd) {
    TableShape shape;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
        return shape;
    shape.empty = false;
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) != 1)
        last = 0;
    shape.endsWithLine = last == '\n';
    shape.endsWithCr = last == '\r';
    char head[4096];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    for (ssize_t i = 0; i < n; ++i) {
        if (head[i] == '\n') {
            shape.crlf = i > 0 && head[i - 1] == '\r';
            break;
        }
    }
    return shape;
}

std::string WithLineEnds(std::string_view text, bool crlf) {
    if (!crlf)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fdatasync(fd) == 0;
}

} // namespace

std::string DailyTableFileName(std::string_view stationId, std::string_view stem,
                               std::string_view adapter, std::string_view date) {
    std::string name;
    if (!stationId.empty())
        name += CleanPathPart(stationId) + "_";
    name += CleanPathPart(stem);
    if (!adapter.empty())
        name += "_" + CleanPathPart(adapter);
    name += "_" + CleanPathPart(date) + ".csv";
    return name;
}

TableAppend AppendTableRow(const fs::path& file, std::string_view header, std::string_view row) {
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        return TableAppend::CannotOpen;
    const TableShape shape = ReadShape(fd.Get());
    std::string text;
    if (shape.empty)
        text = std::string(header);
    else if (!shape.endsWithLine)
        text = "\n";
    text += row;
    std::string out = WithLineEnds(text, shape.crlf);
    if (shape.endsWithCr && out.starts_with("\r\n"))
        out.erase(0, 1);   // the CR of the cut line end is already there
    return WriteWhole(fd.Get(), out) ? TableAppend::Written : TableAppend::WriteFailed;
}

bool TableIsWritable(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        return fd.Get() >= 0;
    }
    const fs::path folder = file.parent_path();
    CreateDirectoryTree(folder);
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

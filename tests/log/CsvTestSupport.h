// Helpers shared by the CSV log tests.
#pragma once

#include "quendrix/log/CsvRow.h"

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lines of a file that ends in CR LF, without their line ends.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "text after the last line end";
    return lines;
}

// A row as a typical read would log it.
inline CsvFields SampleFields(const std::string& time, const std::string& operation) {
    return {time,
            operation,
            "04A1B2C3",
            "A",
            "123456",
            "ZQ",
            "Tenax TA",
            "01/01/2000",
            "12",
            "Method 1",
            "1.250",
            "Sampled",
            "S-0042",
            "north roof",
            "P01",
            "Pumped",
            "06/12/2026 09:30:00",
            "100",
            "06/12/2026",
            "95"};
}

// Runs `body` in a child process and returns what it returned. For what must
// not touch the test process: lower privileges, resource limits.
inline std::string InChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string text = body();
        const bool sent =
            ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
    return text;
}

// The names in a folder, for checking that no hidden work file stays behind.
inline QStringList FolderEntries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace qx::test

// Helpers for the fixture programs that tests start: the stand-in renderer's set-up
// and its start log.
#include "testlib.h"

namespace kivo::test {

// Copies the fixture kFakeRenderer into dir under the name kRendererExe. Returns the new path, or
// an empty string if the copy failed.
std::wstring InstallFakeRenderer(const std::wstring& dir) {
    std::wstring to = JoinPath(dir, kRendererExe);
    return CopyFileTo(FixturePath(kFakeRenderer), to) ? to : L"";
}

// Writes one line of the form "delay exitCode". For example, 250 and 3 give "250 3\r\n".
bool WriteRendererBehaviour(const std::wstring& dir, int delayMs, DWORD exitCode) {
    return WriteFileBytes(JoinPath(dir, L"renderer-behaviour.txt"),
                          std::to_string(delayMs) + " " + std::to_string(exitCode) + "\r\n");
}

// Each CRLF-terminated line of renderer-log.txt becomes one RendererStart. A missing file gives an
// empty list. Fields are tab-separated key=value pairs, and unknown keys are ignored.
std::vector<RendererStart> ReadRendererLog(const std::wstring& dir) {
    std::vector<RendererStart> starts;
    std::optional<std::string> bytes = ReadFileBytes(JoinPath(dir, L"renderer-log.txt"));
    if (!bytes) return starts;
    size_t lineStart = 0;
    while (lineStart < bytes->size()) {
        size_t lineEnd = bytes->find("\r\n", lineStart);
        // A final line without its CRLF is left out, not parsed half-written.
        if (lineEnd == std::string::npos) break;  // a line still being written
        std::string line = bytes->substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;

        RendererStart s;
        size_t pos = 0;
        while (pos <= line.size()) {
            // The command line comes last and is taken whole, tabs and all.
            size_t eq = line.find('=', pos);
            if (eq == std::string::npos) break;
            std::string key = line.substr(pos, eq - pos);
            // Because cmdline runs to the end of the line, any '=' or tab inside it stays part of
            // the value.
            size_t end = key == "cmdline" ? line.size() : line.find('\t', eq);
            if (end == std::string::npos) end = line.size();
            std::string value = line.substr(eq + 1, end - eq - 1);
            // std::stoul and std::stoull throw on a value that is not a number.
            if (key == "pid") s.pid = static_cast<DWORD>(std::stoul(value));
            if (key == "tick") s.tick = std::stoull(value);
            if (key == "exe") s.exe = FromUtf8(value);
            if (key == "cwd") s.cwd = FromUtf8(value);
            if (key == "cmdline") s.commandLine = FromUtf8(value);
            if (key == "error") s.error = FromUtf8(value);
            pos = end + 1;
        }
        starts.push_back(s);
    }
    return starts;
}

}  // namespace kivo::test

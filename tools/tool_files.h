// Reading and writing whole files, for the asset tools.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The file's lines without their line ends (a carriage return before one is
// dropped too); false, with a message, when it cannot be read.
inline bool read_lines(const char *path, std::vector<std::string> *lines)
{
    FILE *in = std::fopen(path, "r");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines->push_back(line);
    std::fclose(in);
    return true;
}

// Writes the bytes as the whole file; false, with a message, on any failure.
inline bool write_file(const char *path, const std::string &bytes)
{
    FILE *out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path);
    return ok;
}

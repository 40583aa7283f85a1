#pragma once

// A fresh directory under the test temporary directory, removed with all it
// holds when the object goes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class TempDir {
public:
    explicit TempDir(const std::string& prefix)
    {
        std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create " + pattern);
        }
        m_path = pattern;
    }
    // Also removes, and reports, whatever was made beside the folder under a
    // name that starts with the folder's own: a path joined without a separator.
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        const std::filesystem::path self(m_path);
        const std::string name = self.filename().string();
        for (const auto& entry : std::filesystem::directory_iterator(self.parent_path(), ignored)) {
            const std::string other = entry.path().filename().string();
            if (other.size() > name.size() && other.compare(0, name.size(), name) == 0) {
                ADD_FAILURE() << "left beside the temporary folder: " << entry.path().string();
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }

    // Makes this folder the game's "appdata". The game appends its suffixes
    // ("\quillmoth\tumblox\data.db") as they are, and natively the backslashes
    // are part of one file name: the trailing "/" keeps that file inside.
    void useAsAppData() const { ::setenv("appdata", (m_path + "/").c_str(), 1); }

private:
    std::string m_path;
};

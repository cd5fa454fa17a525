#pragma once
// Removes a folder tree on every way out of a scope unless released: the
// private temporary and staging folders of one installation run.
#include <filesystem>
#include <system_error>
#include <utility>

namespace installer {

class RemoveOnExit {
public:
    explicit RemoveOnExit(std::filesystem::path path) : m_path(std::move(path)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    void release() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

} // namespace installer

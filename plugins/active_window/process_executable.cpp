#include "plugins/active_window/process_executable.h"

#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/utf8.h"

namespace kestro::plugins {

std::optional<std::string> executableOf(std::uint32_t process) {
    if (process == 0) {
        return std::nullopt;
    }
    std::error_code error;
    std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error).string();
    if (error || exe.empty()) {
        return std::nullopt;
    }
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted) && !std::filesystem::exists(exe, error)) {
        exe.resize(exe.size() - kDeleted.size());
    }
    return base::toValidUtf8(exe);
}

std::string programNameOf(const std::string& executable) {
    return base::toValidUtf8(
        QFileInfo(QString::fromStdString(executable)).completeBaseName().toStdString());
}

}  // namespace kestro::plugins

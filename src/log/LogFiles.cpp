#include "quendrix/log/LogFiles.h"

namespace qx::detail {

std::optional<std::string> AppendLogLine(const std::string& folder, const std::string& name,
                                         const std::string& path, std::string_view header,
                                         std::string_view line,
                                         std::chrono::milliseconds lockWait) {
    if (auto failure = CreateFolders(folder))
        return failure;
    // Someone may delete a new file between its creation and our open; then
    // it is simply created again.
    for (int attempt = 0;; ++attempt) {
        bool missing = false;
        auto failure = AppendToExistingFile(path, line, lockWait, missing);
        if (!missing || attempt >= 3)
            return failure;
        std::string reason;
        if (CreateWithHeader(folder, name, path, header, reason) == Creation::Failed)
            return reason;
    }
}

} // namespace qx::detail

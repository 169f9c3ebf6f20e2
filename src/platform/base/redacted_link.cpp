#include "platform/base/redacted_link.h"

#include <algorithm>

namespace platform {

std::string redactedId(std::string_view id) {
    if (id.empty()) return {};
    size_t shown = std::min(kShownIdCharacters, id.size() / 2);
    // A cut inside a UTF-8 character moves back to the character's start.
    while (shown > 0 && (static_cast<unsigned char>(id[shown]) & 0xC0) == 0x80) --shown;
    return std::string(id.substr(0, shown)) + "...";
}

std::string redactedLink(std::string_view link) {
    const size_t scheme = link.find("://");
    if (scheme == std::string_view::npos) return redactedId(link);
    const size_t hostStart = scheme + 3;
    const size_t pathStart = std::min(link.find_first_of("/?#", hostStart), link.size());
    std::string_view host = link.substr(hostStart, pathStart - hostStart);
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    std::string_view path = link.substr(pathStart);
    path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
    // A trailing "/" does not hide the id in front of it.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t lastSlash = path.rfind('/');
    std::string_view folder = lastSlash == std::string_view::npos ? path : path.substr(0, lastSlash + 1);
    std::string_view name =
        lastSlash == std::string_view::npos ? std::string_view() : path.substr(lastSlash + 1);
    std::string out = std::string(link.substr(0, hostStart)) + std::string(host) + std::string(folder);
    if (name.empty()) return out;
    // The id is the name without its extension.
    return out + redactedId(name.substr(0, std::min(name.rfind('.'), name.size())));
}

}  // namespace platform

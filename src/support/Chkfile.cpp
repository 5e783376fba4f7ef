// CHKFILE: does an ordinary file of that name (or pattern) exist?
#include "support/Chkfile.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// * matches any run of characters, ? any one; nothing else is special.
bool Matches(std::string_view pattern, std::string_view name) {
    // p and n walk the pattern and the name; starP and starN remember the last * and where its run
    // of characters ends. On a mismatch that * takes one character more and matching resumes
    // behind it. For a*c against abcc, the * takes b, c matches, one c is left over, so the *
    // takes bc and the last c matches.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// An empty leaf comes from a name ending in a slash. With the error_code a failed lookup counts as
// no file instead of throwing.
bool Ordinary(const fs::path& path, std::string_view leaf) {
    if (leaf.empty() || leaf.front() == '.') return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

int CHKFILE(const std::string& name) {
    if (name.empty()) return 0;
    auto slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leaf.find_first_of("*?") == std::string::npos) return Ordinary(name, leaf) ? -1 : 0;

    // The slash stays on the folder, so a pattern such as /x* searches the root and not an empty
    // path.
    const fs::path folder = slash == std::string::npos ? fs::path(".") : fs::path(name.substr(0, slash + 1));
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened sets ec and the answer is 0; otherwise the first match ends
    // the search.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (Matches(leaf, entry) && Ordinary(it->path(), entry)) return -1;
    }
    return 0;
}

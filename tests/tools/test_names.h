// Readable names for table-driven cases: the case's description in CamelCase.
#pragma once

#include <cctype>
#include <string>

namespace tools_test {

// Drops what is not a letter or digit and capitalises the character after it: "a lone ESC at the
// end" becomes ALoneESCAtTheEnd. Descriptions in one table must still differ afterwards, as gtest
// needs unique names.
inline std::string case_name(const char* what) {
    std::string name;
    bool upper = true;
    for (const char* p = what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

struct ByWhat {
    template <class Info>
    std::string operator()(const Info& info) const {
        return case_name(info.param.what);
    }
};

}  // namespace tools_test

/*
 * Finds the files of the current folder with a given extension and draws them as a grid of names.
 * list_files takes its texts from listed_names, which filters, sorts and then shortens each name
 * through shown_name.
 */
#include "common/dos/file_list.h"

#include <algorithm>

#include "platform/core/dos_files.h"

namespace dosui {

std::string shown_name(std::string_view name, bool with_extension) {
    const std::size_t dot = name.find('.');
    // A leading dot counts as part of the name, so ".PROFILE" is not cut to nothing.
    if (dot == std::string_view::npos || dot == 0) return std::string(name.substr(0, 8));
    std::string text(name.substr(0, std::min<std::size_t>(dot, 8)));
    if (with_extension) {
        text += '.';
        text += name.substr(dot + 1, 3);
    }
    return text;
}

std::vector<std::string> listed_names(std::string_view extension, bool with_extension,
                                      const NameFilter& keep) {
    // The platform's search already leaves out hidden names and names that
    // DOS could not hold (not 8.3, not ASCII), so every text fits its cells.
    const std::vector<dos::DirEntry> entries =
        dos::search_directory(extension.substr(0, 4), keep ? SIZE_MAX : listed_files_max);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const dos::DirEntry& entry : entries) {
        if (names.size() == listed_files_max) break;
        if (!keep || keep(entry.name)) names.push_back(entry.name);
    }
    // std::string compares as unsigned bytes, a shorter start first.
    std::sort(names.begin(), names.end());
    // Shortened only after sorting, so the order is that of the full names: "A-B.DTA" comes before
    // "A.DTA", as '-' sorts before '.'.
    for (std::string& name : names) name = shown_name(name, with_extension);
    return names;
}

void list_files(std::string_view extension, bool with_extension, screen::GlyphSet glyphs,
                const NameFilter& keep) {
    const std::vector<std::string> names = listed_names(extension, with_extension, keep);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Entry 7 lands in column 2 of row 1, at x = 272, y = 192.
        const int x = list_left + list_column_width * static_cast<int>(i % list_columns);
        const int y = list_top + list_row_height * static_cast<int>(i / list_columns);
        if (glyphs == screen::GlyphSet::converter)
            screen::draw_text_converter(x, y, names[i]);
        else
            screen::draw_text(x, y, names[i]);
    }
}

}  // namespace dosui

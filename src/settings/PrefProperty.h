#pragma once
#include "settings/prefa.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One row of the table of every setting of prefa: its name as the settings
// file writes it, the member that holds it, and where it is kept between
// runs. The settings file reader and writer run from this table, and the
// table is checked at compile time to list 168 distinct members under 168
// distinct names (case-blind, as the file reader compares them).
class PrefProperty {
public:
    enum class Storage {
        File,            // a line of "Brackenmoore_41.pref"
        CredentialStore, // a secret: kept in rt::CredentialStore, never in the file
        None,            // rebuilt at every start or held for one run only
    };

    using Member =
        std::variant<int32_t prefa::*, double prefa::*, std::string prefa::*, bool prefa::*,
                     std::array<int32_t, 2> prefa::*, std::array<std::string, 2> prefa::*,
                     std::array<int32_t, 8> prefa::*, std::array<std::string, 8> prefa::*,
                     std::vector<std::string> prefa::*,
                     std::vector<std::array<std::string, 11>> prefa::*>;

    const char* Name;
    Member Field;
    Storage Kept;

    static constexpr std::size_t kCount = 168;
    static constexpr std::size_t kStoredCount = 155; // File and CredentialStore rows

    static std::span<const PrefProperty> All();
    // Case-blind; nullptr for an unknown name.
    static const PrefProperty* Find(std::string_view name);
};

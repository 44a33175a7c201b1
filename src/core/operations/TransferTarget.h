#pragma once

#include "core/model/Path.h"

#include <filesystem>
#include <string>
#include <variant>

namespace varomel {

// Where a copy or move goes, as the user typed it: into a folder under the items' own names, one
// item under a new name, or every item under the name a mask makes of its own.
struct TransferTarget {
    struct Into {
        Path url;
        bool operator==(const Into&) const = default;
    };
    struct Renamed {
        Path folder;
        std::string name;
        bool operator==(const Renamed&) const = default;
    };
    struct Masked {
        Path folder;
        std::string mask;
        bool operator==(const Masked&) const = default;
    };

    std::variant<Into, Renamed, Masked> value;

    static TransferTarget into(Path url) { return {Into{std::move(url)}}; }
    static TransferTarget renamed(Path folder, std::string name) { return {Renamed{std::move(folder), std::move(name)}}; }
    static TransferTarget masked(Path folder, std::string mask) { return {Masked{std::move(folder), std::move(mask)}}; }

    bool operator==(const TransferTarget&) const = default;
};

}  // namespace varomel

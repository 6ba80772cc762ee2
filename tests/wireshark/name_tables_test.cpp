// The dissector is Lua and cannot read the library's tables, so it keeps its own copies of
// the trap and part-type names: they must say what the library's tables say, in order.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kx_defines.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// The quoted names of the Lua table "local NAME = names_from(1, { ... })".
std::vector<std::string> luaNames(const std::string &lua, const std::string &name) {
    size_t start = lua.find("local " + name + " = names_from(1, {");
    size_t end = lua.find("})", start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::string block = lua.substr(start, end - start);
    std::vector<std::string> names;
    std::regex quoted("\"([^\"]*)\"");
    for (std::sregex_iterator i(block.begin(), block.end(), quoted), last; i != last; ++i)
        names.push_back((*i)[1]);
    return names;
}

TEST(DissectorNames, TrapAndPartNamesAreTheLibrarys) {
    std::string lua = readFile(std::string(KX_SOURCE_DIR) + "/wireshark/kx.lua");
    ASSERT_FALSE(lua.empty());
    EXPECT_EQ(std::vector<std::string>(kx_trap_names, kx_trap_names + KX_NUM_TRAP_NAMES),
              luaNames(lua, "TRAP_NAMES"));
    EXPECT_EQ(std::vector<std::string>(kx_table_names, kx_table_names + KX_NUM_TABLE_NAMES),
              luaNames(lua, "PART_NAMES"));
}

}  // namespace

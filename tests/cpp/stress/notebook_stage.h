#pragma once
// The notebook road driven on arbitrary bytes (see notebook_stage.cpp).
#include <string>
#include <string_view>
#include <vector>

namespace tw::stress {

std::vector<std::string> notebook_stage(std::string_view raw);

}  // namespace tw::stress

#pragma once
// The front-end stages driven on arbitrary bytes, each checking the promises that hold
// whatever the input: no crash, positions inside the text and in order, modes that
// agree where they must. Shared by the libFuzzer targets (fuzz/) and by the replay of
// saved reproducers in tw_tests, so a crash found once stays a regression test.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/settings.h"

namespace tw::stress {

enum class Stage { Tokenize, Literals, Parse, Compile, Analyze, Lint, Format };

// Every stage, in the order the input travels through the front end.
const std::vector<Stage>& all_stages();
std::string_view stage_name(Stage stage);
std::optional<Stage> stage_named(std::string_view name);

// The broken promises (empty when every check holds). `raw` is a file's bytes; the
// stage decodes them as the module does and runs under every grammar.
std::vector<std::string> run_stage(Stage stage, std::string_view raw);

// Settings that enable every rule, with small limits so that size rules fire too.
tw::Settings every_rule();

}  // namespace tw::stress

#pragma once
// The engine-wide test-item table (item name -> value); any thread.
#include <optional>
#include <string>

void SetTestItemCfg(const std::string& name, int value);
std::optional<int> TestItemCfg(const std::string& name);

#include "testing/TestItemCfg.h"

#include <map>
#include <mutex>

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, int> items;
};

Table& TheTable() {
    static Table table;
    return table;
}

} // namespace

void SetTestItemCfg(const std::string& name, int value) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    table.items[name] = value;
}

std::optional<int> TestItemCfg(const std::string& name) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.items.find(name);
    return it == table.items.end() ? std::nullopt : std::optional<int>(it->second);
}

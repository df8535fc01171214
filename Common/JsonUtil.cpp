#include "Common/JsonUtil.h"

namespace {

// isMember() of a non-object value throws in jsoncpp; ask only objects.
const Json::Value* FindMember(const Json::Value& value, const std::string& key) {
    if (!value.isObject())
        return nullptr;
    return value.find(key.data(), key.data() + key.size());
}

} // namespace

bool GetJsonString(const Json::Value& value, const std::string& key, std::string& out) {
    const Json::Value* member = FindMember(value, key);
    if (member == nullptr || !member->isString())
        return false;
    out = member->asString();
    return true;
}

bool GetJsonInt(const Json::Value& value, const std::string& key, int& out) {
    const Json::Value* member = FindMember(value, key);
    if (member == nullptr || !member->isInt())
        return false;
    out = member->asInt();
    return true;
}

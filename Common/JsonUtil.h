#pragma once
// Typed member readers for JSON objects (NVDS item files, option lists).
#include <string>

#include <json/value.h>

// True, and out set, only when value is an object whose member key is a
// string; otherwise false and out unchanged.
bool GetJsonString(const Json::Value& value, const std::string& key, std::string& out);
// True, and out set, only when value is an object whose member key is a
// number with an integral value in the range of int; otherwise false and out
// unchanged.
bool GetJsonInt(const Json::Value& value, const std::string& key, int& out);

#pragma once
// One loaded project file: a firmware image, an NVDS item file, a BD address
// file or one image of a merged image file.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct TestFile {
    // Key of the record when it serves as a named image of the settings
    // record ("DMWTestFile", ...); empty in every record the loaders make.
    std::string m_strName;
    // The file's name without its folder (for an image of a merged file: the
    // name stored with the image).
    std::string m_strFileName;
    // The content (for containers: the plain image). Copies of a record share
    // the buffer; it is never changed once the record is made.
    std::shared_ptr<const std::vector<std::uint8_t>> m_pData;
    std::string m_strExtra;

    std::int32_t Size() const { return m_pData ? static_cast<std::int32_t>(m_pData->size()) : 0; }
    const std::uint8_t* Data() const { return m_pData ? m_pData->data() : nullptr; }
    std::span<const std::uint8_t> Bytes() const {
        return m_pData ? std::span<const std::uint8_t>(*m_pData) : std::span<const std::uint8_t>();
    }
};

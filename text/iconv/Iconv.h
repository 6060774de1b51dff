#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

// Owns one iconv conversion descriptor.
class IconvDescriptor final {
public:
    IconvDescriptor(const char* toCode, const char* fromCode);
    ~IconvDescriptor();
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    iconv_t get() const { return descriptor_; }

private:
    iconv_t descriptor_;
};

// How a conversion gets past input that iconv refuses: the number of input
// bytes to skip at `rest` (at least one), and what to write in their place.
struct InvalidInputPolicy {
    std::size_t (*skip)(std::string_view rest);
    std::string_view replacement;  // already in the target encoding
};

// Converts all of `input`, replacing every refused or truncated sequence by
// the policy's replacement. Never fails and always terminates.
std::string ConvertAll(const IconvDescriptor& descriptor, std::string_view input,
                       const InvalidInputPolicy& policy);

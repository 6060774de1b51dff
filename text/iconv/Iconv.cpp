/*
 * Runs a whole text through iconv into a buffer that grows as needed. ConvertAll calls iconv
 * repeatedly, each call resuming where the last one stopped, and the caller's policy decides how
 * to step over input that iconv refuses.
 */
#include "text/iconv/Iconv.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

IconvDescriptor::IconvDescriptor(const char* toCode, const char* fromCode)
    : descriptor_(iconv_open(toCode, fromCode)) {
    // Throwing here means the destructor does not run, so iconv_close never gets the invalid
    // descriptor.
    if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert ") + fromCode + " to " + toCode);
    }
}

IconvDescriptor::~IconvDescriptor() {
    iconv_close(descriptor_);
}

std::string ConvertAll(const IconvDescriptor& descriptor, std::string_view input,
                       const InvalidInputPolicy& policy) {
    std::string output;
    // A first guess only; the extra 16 keep the buffer from being empty for empty input.
    output.resize(input.size() * 2 + 16);
    std::size_t written = 0;

    // iconv's interface takes non-const input pointers but never writes through them.
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    // The descriptor is reused between calls, so it is put back to its initial state first.
    iconv(descriptor.get(), nullptr, nullptr, nullptr, nullptr);

    while (true) {
        char* out = output.data() + written;
        std::size_t outLeft = output.size() - written;
        const std::size_t result = iconv(descriptor.get(), &in, &inLeft, &out, &outLeft);
        // iconv advances its pointers even when it stops on an error, so the output so far is
        // counted before the result is examined.
        written = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            break;  // every encoding used here is stateless: nothing is left to flush
        }
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        // EILSEQ (refused) or EINVAL (cut off at the end): replace and go on.
        const std::size_t skip =
            std::min(inLeft, std::max<std::size_t>(1, policy.skip({in, inLeft})));
        output.replace(written, policy.replacement.size(), policy.replacement);
        written += policy.replacement.size();
        if (output.size() - written < 16) {
            output.resize(output.size() * 2);
        }
        in += skip;
        inLeft -= skip;
        iconv(descriptor.get(), nullptr, nullptr, nullptr, nullptr);
    }
    output.resize(written);
    return output;
}

/*
 * Converts text between GBK and UTF-8 with iconv. Each call opens its own converter inside
 * Converter, which closes the descriptor when destroyed. When iconv cannot open the conversion,
 * the input comes back unchanged. Bytes that cannot be converted are replaced, with U+FFFD in
 * UTF-8 output or '?' in GBK output, instead of failing the whole text.
 */
#include "platform/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts everything it can; onInvalid decides what to put for a byte it cannot convert.
    template <typename OnInvalid>
    std::string convert(std::string_view input, OnInvalid onInvalid) {
        std::string output;
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[256];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = ::iconv(m_cd, &in, &inLeft, &out, &outLeft);
            // Whatever iconv produced before stopping is appended before the error is looked at,
            // so no converted bytes are lost.
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            // A result other than -1 means all remaining input was converted.
            if (rc != static_cast<std::size_t>(-1)) break;
            // E2BIG only means the 256-byte buffer filled; the loop starts again with an empty
            // buffer.
            if (errno == E2BIG) continue;
            // EILSEQ: an invalid sequence; EINVAL: an incomplete one at the end.
            const bool atEnd = errno == EINVAL;
            output += onInvalid(atEnd);
            // An invalid sequence skips one byte and continues. An incomplete tail drops all
            // remaining input, which ends the loop. The reset call after this clears iconv's shift
            // state before converting resumes.
            const std::size_t skip = atEnd ? inLeft : 1;
            in += skip;
            inLeft -= skip;
            ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    Converter converter("UTF-8", "GBK");
    if (!converter.valid()) return std::string(gbk);
    return converter.convert(gbk, [](bool) { return std::string(kReplacement); });
}

std::string utf8ToGbk(std::string_view utf8) {
    Converter converter("GBK", "UTF-8");
    if (!converter.valid()) return std::string(utf8);
    return converter.convert(utf8, [](bool) { return std::string("?"); });
}

}  // namespace platform

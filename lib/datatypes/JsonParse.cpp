#include "JsonParse.h"

#include <string>

#include <nlohmann/json.hpp>

namespace JsonRules {

namespace {

using Json = nlohmann::json;

// The library's own document builder with a depth count in front of it. The
// parser's callback form reports the depth too, but builds documents about
// two and a half times slower; this one costs nothing measurable.
class BoundedBuilder {
public:
    explicit BoundedBuilder(Json& result)
        : m_builder(result, true)
    {
    }

    bool null() { return m_builder.null(); }
    bool boolean(bool v) { return m_builder.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return m_builder.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_builder.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return m_builder.number_float(v, s); }
    bool string(Json::string_t& v) { return m_builder.string(v); }
    bool binary(Json::binary_t& v) { return m_builder.binary(v); }
    bool key(Json::string_t& v) { return m_builder.key(v); }

    bool start_object(std::size_t n)
    {
        enter();
        return m_builder.start_object(n);
    }
    bool end_object()
    {
        --m_depth;
        return m_builder.end_object();
    }
    bool start_array(std::size_t n)
    {
        enter();
        return m_builder.start_array(n);
    }
    bool end_array()
    {
        --m_depth;
        return m_builder.end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e)
    {
        return m_builder.parse_error(position, token, e);
    }

private:
    void enter()
    {
        if (++m_depth > kMaxDepth)
            throw Json::parse_error::create(
                101, 0, "syntax error while parsing value - nesting deeper than " + std::to_string(kMaxDepth) + " levels",
                nullptr);
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_builder;
    int m_depth = 0;
};

}

Json parse(std::string_view text)
{
    Json result;
    BoundedBuilder builder(result);
    // Strict, no comments: as the library's own parse.
    Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
    return result;
}

Json parseOrDiscarded(std::string_view text) noexcept
{
    try {
        return parse(text);
    } catch (const std::exception&) {
        return Json(Json::value_t::discarded);
    }
}

} // namespace JsonRules

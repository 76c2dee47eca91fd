/*
 * Builds a json value from text while looking for an interruption every 1024 parser events. The
 * library's SAX parser reports each element to WatchedBuilder, which counts it and passes it on to
 * the library's own document builder, and that fills the result. tick returns nothing, so it can
 * end a parse only by an exception.
 */
#include "WatchedJson.h"

#include "Interruption.h"

namespace kivrig {

namespace {

using nlohmann::json;

// The parser's own document builder, with a look at the flag between events.
// (nlohmann's callback parser would do it too, at fifty times the cost.)
class WatchedBuilder {
public:
    // The true lets the document builder throw on errors. It writes into result by reference, so
    // result must outlive it.
    explicit WatchedBuilder(json& result) : dom_(result, true) {}

    // Here and below the comma operator runs tick first and returns the builder's own answer.
    bool null() { return tick(), dom_.null(); }
    bool boolean(bool v) { return tick(), dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return tick(), dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return tick(), dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s)
    {
        return tick(), dom_.number_float(v, s);
    }
    bool string(json::string_t& s) { return tick(), dom_.string(s); }
    bool binary(json::binary_t& b) { return tick(), dom_.binary(b); }
    bool start_object(std::size_t n) { return tick(), dom_.start_object(n); }
    bool key(json::string_t& k) { return tick(), dom_.key(k); }
    bool end_object() { return tick(), dom_.end_object(); }
    bool start_array(std::size_t n) { return tick(), dom_.start_array(n); }
    bool end_array() { return tick(), dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last, const Exception& e)
    {
        return dom_.parse_error(position, last, e);  // throws e
    }

private:
    void tick()
    {
        // True when the low ten bits are zero; the counter may wrap, as its range is a multiple of
        // 1024.
        if ((++events_ & 1023u) == 0)
            stopIfInterrupted();
    }
    // Comes from the library's detail namespace, which is no public interface: check it when
    // upgrading.
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    unsigned events_ = 0;
};

}  // namespace

json parseWatchedJson(std::string_view text)
{
    json result;
    WatchedBuilder builder(result);
    json::sax_parse(text.begin(), text.end(), &builder);
    return result;
}

}  // namespace kivrig

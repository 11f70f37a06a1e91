/*
 * Reads the headphone list's CSV dialect into a HeadphoneResource and numbers its models.
 * readFromFile loads the file's bytes and hands them to readFromData, which splits them into lines
 * and gathers every line's comma-separated tokens into one flat vector. parseTokens then walks
 * that vector four tokens at a time: header rows first, then model rows grouped by their key's
 * section. computeParameterIndices finally drops unusable models and turns each model's position
 * within its brand into one index below 128. The `tokens` member is cleared and refilled by every
 * read, so one parser object cannot read two lists at the same time.
 */
#include "service/HeadphoneResource.h"

#include "storage/PersistenceManager.h"

#include <algorithm>
#include <fstream>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace
{
    // The parameter "headphoneModel" holds 128 values; a longer list could never be selected.
    constexpr int maximumModels = 128;

    int readInteger (const std::string& value)
    {
        // Stream extraction: leading white space skipped, stops at the first character that
        // cannot continue the number, 0 when there is none (and the nearest limit on overflow).
        std::istringstream stream (value);
        int number = 0;
        stream >> number;
        return number;
    }

    bool readFlag (const std::string& value)
    {
        // Only the exact text "1" is true; "true", "01" or "1" with spaces around it read as
        // false.
        return value == "1";
    }

    void readList (std::string& value, std::vector<std::string>& list)
    {
        // The list is replaced rather than extended, so a repeated row wins over earlier ones.
        list.clear();

        // A separator is appended because tokenizeInput drops the bytes after the last one: "a;b"
        // becomes "a;b;" and gives "a", "b". An empty value gives an empty list, and a value
        // already ending in ';' gains an empty last entry ("a;" gives "a", ""). The caller's token
        // is changed in place.
        if (! value.empty())
            value += ';';

        HeadphoneResourceParserCSV::tokenizeInput (value.data(), value.size(), ';', list);
    }

    std::string sectionOf (const std::string& key)
    {
        // Text before the first dot, or empty when there is none: "m3.name" gives "m3", and "ver"
        // gives "".
        const auto dot = key.find ('.');
        return dot == std::string::npos ? std::string() : key.substr (0, dot);
    }

    std::string fieldOf (const std::string& key)
    {
        // Text after the first dot, or the whole key: "m3.name" gives "name", and "a.b.c" gives
        // "b.c".
        const auto dot = key.find ('.');
        return dot == std::string::npos ? key : key.substr (dot + 1);
    }
}

namespace
{
    // JUCE's check ends at a zero byte; what follows one would go unchecked.
    bool isValidUtf8 (const std::string& text)
    {
        return text.find ('\0') == std::string::npos
            && juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size()));
    }
}

juce::String HeadphoneModel::getLibraryName() const
{
    // No file of this program has a name that is not UTF-8.
    if (! isValidUtf8 (dylib_x86))
        return {};

    // Example: "lib/eqA.v2.dylib" has the segment "eqA.v2.dylib", which is cut to "eqA" and gives
    // "eqA.so". A string without '/' is its own segment.
    const auto slash = dylib_x86.rfind ('/');
    const auto segment = slash == std::string::npos ? dylib_x86 : dylib_x86.substr (slash + 1);
    const auto dot = segment.find ('.');
    const auto base = dot == std::string::npos ? std::string() : segment.substr (0, dot);
    const auto fileName = juce::String::fromUTF8 (base.data(), static_cast<int> (base.size())) + ".so";

    return PersistenceManager::isSafeFileName (fileName) ? fileName : juce::String();
}

bool HeadphoneResource::brandIsValid (const HeadphoneModel& model) const
{
    // Exact byte comparison by linear search; an empty `brands` rejects every model.
    return std::find (brands.begin(), brands.end(), model.brand) != brands.end();
}

void HeadphoneResource::computeParameterIndices()
{
    // Models are dropped before counting, so brands that are not listed and bad addresses take no
    // numbers.
    models.erase (std::remove_if (models.begin(), models.end(),
                                  [this] (const HeadphoneModel& model) { return ! brandIsValid (model) || ! isValidUtf8 (model.dylib_x86); }),
                  models.end());

    std::map<std::string, int> modelsPerBrand;

    for (const auto& model : models)
        ++modelsPerBrand[model.brand];

    // Each brand counts once, at its first place in the list.
    std::map<std::string, int> firstNumberOfBrand;
    int numbered = 0;

    // Each listed brand gets an offset equal to the number of models before it. Example: brands
    // {A, B, A}, with 3 models of A and 2 of B, gives A 0 and B 3; the repeated A is skipped.
    for (const auto& brand : brands)
    {
        if (firstNumberOfBrand.count (brand) == 0)
        {
            firstNumberOfBrand[brand] = numbered;
            numbered += modelsPerBrand[brand];
        }
    }

    // Offset plus position, so a B model at position 1 becomes 4. The sum is clamped in 64 bits so
    // that a huge position cannot overflow an int; a clamped value then fails the range check
    // below.
    for (auto& model : models)
        model.position = static_cast<int> (std::clamp<long long> (static_cast<long long> (model.position) + firstNumberOfBrand[model.brand],
                                                                 std::numeric_limits<int>::min(),
                                                                 std::numeric_limits<int>::max()));

    // A number outside the parameter's range or taken twice would select no model or the
    // wrong one; the first model with a number keeps it.
    std::set<int> taken;
    // insert reports false for a number already seen, which drops the later model. Numbers need
    // not be contiguous.
    models.erase (std::remove_if (models.begin(), models.end(),
                                  [&taken] (const HeadphoneModel& model)
                                  {
                                      return model.position < 0 || model.position >= maximumModels
                                          || ! taken.insert (model.position).second;
                                  }),
                  models.end());
}

void HeadphoneResourceParserCSV::readFromFile (std::string const& path, HeadphoneResource& resource)
{
    tokens.clear();
    std::ifstream file (path, std::ios::binary);

    // A file that cannot be opened returns before any parsing, leaving `resource` as it was.
    if (! file.is_open())
        return;

    // The whole file is read in binary mode, so line ends reach the splitter untranslated.
    const std::string content ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    file.close();

    readFromData (content.data(), content.size(), resource);
}

void HeadphoneResourceParserCSV::readFromData (const char* data, size_t numBytes, HeadphoneResource& resource)
{
    tokens.clear();

    // Line by line, as a line reader splits them: a last line without its line feed still
    // counts, and a final line feed does not start an empty line.
    size_t lineStart = 0;

    // Example: "a\nb" gives the lines "a" and "b", and "a\n" gives only "a".
    while (lineStart < numBytes)
    {
        const auto* end = static_cast<const char*> (std::memchr (data + lineStart, '\n', numBytes - lineStart));
        const auto lineEnd = end != nullptr ? static_cast<size_t> (end - data) : numBytes;

        std::string line (data + lineStart, lineEnd - lineStart);
        // The trailing comma keeps the last column, which tokenizeInput would otherwise drop.
        // Tokens of all lines go into the same vector without any row marker.
        line += ',';
        tokenizeInput (line.data(), line.size(), ',', tokens);

        lineStart = lineEnd + 1;
    }

    parseTokens (resource);
    // Numbering needs the brands and positions that parseTokens has just stored, so it must come
    // second.
    resource.computeParameterIndices();
}

HeadphoneResource HeadphoneResourceParserCSV::readNewList (const char* data, size_t numBytes)
{
    // A default-constructed resource, so fields the list does not name keep their initial values
    // (clarity_default 6, for example).
    HeadphoneResource resource;
    readFromData (data, numBytes, resource);
    return resource;
}

void HeadphoneResourceParserCSV::tokenizeInput (char const* data, unsigned long length, char separator, std::vector<std::string>& tokens)
{
    unsigned long tokenStart = 0;

    for (unsigned long i = 0; i < length; ++i)
    {
        // Tokens are appended and never cleared here. Example: "a,,b," gives "a", "", "b".
        if (data[i] == separator)
        {
            tokens.emplace_back (data + tokenStart, i - tokenStart);
            tokenStart = i + 1;
        }
    }
}

void HeadphoneResourceParserCSV::parseTokens (HeadphoneResource& resource)
{
    const auto numTokens = tokens.size();
    size_t row = 0;

    // `row + 3 < numTokens` guarantees a full row of four tokens; fewer than four tokens left over
    // are ignored. Column 1 is never read.
    for (; row + 3 < numTokens; row += 4)
    {
        // A key without a dot has an empty section and is read as a header row.
        if (sectionOf (tokens[row]) == "m0")
            break;

        parseHeaderRow (resource, fieldOf (tokens[row]), tokens[row + 2], readFlag (tokens[row + 3]));
    }

    // No model rows: the header alone is kept.
    if (row + 3 >= numTokens)
        return;

    auto currentSection = sectionOf (tokens[row]);
    size_t model = 0;

    for (; row + 3 < numTokens; row += 4)
    {
        auto section = sectionOf (tokens[row]);

        // Models are counted by section changes, not matched by name: sections "m0, m0, m1, m0"
        // give models 0, 0, 1, 2.
        if (section != currentSection)
        {
            currentSection = std::move (section);
            ++model;
        }

        // Rows beyond models.size() are skipped. That size was set by a "number" row or by an
        // earlier read into the same resource; without either, every model row is ignored.
        if (model < resource.models.size())
            parseModelRow (resource.models[model], fieldOf (tokens[row]), tokens[row + 2], readFlag (tokens[row + 3]));
    }
}

void HeadphoneResourceParserCSV::parseHeaderRow (HeadphoneResource& resource, std::string const& field, std::string& value, bool flag)
{
    auto& r = resource;

    // Unknown fields are ignored, and a later row with the same field overwrites an earlier one.
    // readInteger turns non-numeric text into 0.
    if (field == "ver")                           { r.ver = value; r.ver_flag = flag; }
    else if (field == "brands")                   { readList (value, r.brands); r.brands_flag = flag; }
    else if (field == "brandsalespromo")          { readList (value, r.brandsalespromo); r.brandsalespromo_flag = flag; }
    else if (field == "linearphaseHPEQ_dll")      { r.linearphaseHPEQ_dll = value; r.linearphaseHPEQ_dll_flag = flag; }
    else if (field == "linearphaseHPEQ_lib")      { r.linearphaseHPEQ_lib = value; r.linearphaseHPEQ_lib_flag = flag; }
    else if (field == "linearphaseHPEQ_arm")      { r.linearphaseHPEQ_arm = value; r.linearphaseHPEQ_arm_flag = flag; }
    else if (field == "linearphaseHPEQ_version")  { r.linearphaseHPEQ_version = readInteger (value); r.linearphaseHPEQ_version_flag = flag; }
    else if (field == "clarity_default")          { r.clarity_default = readInteger (value); r.clarity_default_flag = flag; }
    else if (field == "clarity_bypass")           { r.clarity_bypass = readFlag (value); r.clarity_bypass_flag = flag; }
    else if (field == "notification")             { r.notification = value; r.notification_flag = flag; }
    else if (field == "shownotification")         { r.shownotification = readFlag (value); r.shownotification_flag = flag; }
    else if (field == "model_default")            { r.model_default = value; r.model_default_flag = flag; }
    else if (field == "number")
        // Unchecked, a huge count would exhaust memory and a negative one would throw.
        r.models.resize (static_cast<size_t> (std::clamp (readInteger (value), 0, maximumModels)));
}

void HeadphoneResourceParserCSV::parseModelRow (HeadphoneModel& model, std::string const& field, std::string& value, bool flag)
{
    auto& m = model;

    // Same dispatch as the header rows: unknown fields are skipped and the last row for a field
    // wins.
    if (field == "name")                  { m.name = value; m.name_flag = flag; }
    else if (field == "brand")            { m.brand = value; m.brand_flag = flag; }
    else if (field == "type")             { m.type = value; m.type_flag = flag; }
    else if (field == "metadata")         { readList (value, m.metadata); m.metadata_flag = flag; }
    else if (field == "position")         { m.position = readInteger (value); m.position_flag = flag; }
    else if (field == "eq")               { m.eq = value; m.eq_flag = flag; }
    else if (field == "image1x")          { m.image1x = value; m.image1x_flag = flag; }
    else if (field == "image2x")          { m.image2x = value; m.image2x_flag = flag; }
    else if (field == "image3x")          { m.image3x = value; m.image3x_flag = flag; }
    else if (field == "library_version")  { m.library_version = readInteger (value); m.library_version_flag = flag; }
    else if (field == "dll_x86")          { m.dll_x86 = value; m.dll_x86_flag = flag; }
    else if (field == "dylib_x86")        { m.dylib_x86 = value; m.dylib_x86_flag = flag; }
    else if (field == "dylib_arm")        { m.dylib_arm = value; m.dylib_arm_flag = flag; }
    else if (field == "detail")           { m.detail = value; m.detail_flag = flag; }
    else if (field == "salespro")         { m.salespro = readFlag (value); m.salespro_flag = flag; }
    else if (field == "salesstr")         { m.salesstr = value; m.salesstr_flag = flag; }
    else if (field == "saleshyperlink")   { m.saleshyperlink = value; m.saleshyperlink_flag = flag; }
}

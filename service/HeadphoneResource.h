#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** One model of the downloaded headphone list. Every field is followed by the flag of the row
    it came from ("1" in the row's last column), false until that row is read. Values are the
    list's raw bytes. */
class HeadphoneModel
{
public:
    HeadphoneModel() = default;
    HeadphoneModel (const HeadphoneModel&) = default;
    HeadphoneModel& operator= (const HeadphoneModel&) = default;
    ~HeadphoneModel() = default;

    /** The file name of the model's EQ library in the program folder, derived from `dylib_x86`:
        its last path segment cut before the first "." followed by ".so" (".so" alone when the
        segment is empty or has no "."). Empty when that is no plain file name, so that no list
        can name a file outside the folder or one of the program's own files, and when
        `dylib_x86` is not valid UTF-8. */
    juce::String getLibraryName() const;

    std::string name;
    bool name_flag = false;
    std::string brand;
    bool brand_flag = false;
    std::string type;
    bool type_flag = false;
    std::vector<std::string> metadata;
    bool metadata_flag = false;
    /** The place within the brand while reading; the model's HeadphoneModelIndex afterwards. */
    int position = 0;
    bool position_flag = false;
    std::string eq;
    bool eq_flag = false;
    std::string image1x;
    bool image1x_flag = false;
    std::string image2x;
    bool image2x_flag = false;
    std::string image3x;
    bool image3x_flag = false;
    int library_version = 0;
    bool library_version_flag = false;
    std::string dll_x86;
    bool dll_x86_flag = false;
    std::string dylib_x86;
    bool dylib_x86_flag = false;
    std::string dylib_arm;
    bool dylib_arm_flag = false;
    std::string detail;
    bool detail_flag = false;
    bool salespro = false;
    bool salespro_flag = false;
    std::string salesstr;
    bool salesstr_flag = false;
    std::string saleshyperlink;
    bool saleshyperlink_flag = false;
};

/** The downloaded headphone list: header fields (each with its row flag) and the models. A
    value type; not locked, so its owner decides who may read it while it changes. A new list
    is read into a fresh resource, which starts with these initial values. */
class HeadphoneResource
{
public:
    /** Numbers the models brand after brand in the order of `brands`, each brand's models by
        their own positions. Models of brands not listed are dropped, and so are models whose
        library address is not valid UTF-8 and models whose number falls outside 0-127 or
        repeats an earlier model's. */
    void computeParameterIndices();

    /** `brands` is not empty and one of its entries equals the model's brand byte for byte. */
    bool brandIsValid (const HeadphoneModel& model) const;

    std::string ver;
    bool ver_flag = false;
    std::vector<std::string> brands;
    bool brands_flag = false;
    std::vector<std::string> brandsalespromo;
    bool brandsalespromo_flag = false;
    std::string linearphaseHPEQ_dll;
    bool linearphaseHPEQ_dll_flag = false;
    std::string linearphaseHPEQ_lib;
    bool linearphaseHPEQ_lib_flag = false;
    std::string linearphaseHPEQ_arm;
    bool linearphaseHPEQ_arm_flag = false;
    int linearphaseHPEQ_version = -1;
    bool linearphaseHPEQ_version_flag = false;
    int clarity_default = 6;
    bool clarity_default_flag = false;
    bool clarity_bypass = false;
    bool clarity_bypass_flag = false;
    std::string notification;
    bool notification_flag = false;
    bool shownotification = false;
    bool shownotification_flag = false;
    std::string model_default;
    bool model_default_flag = false;

    std::vector<HeadphoneModel> models;
};

/** Reader of the headphone list's CSV dialect: rows of four comma-separated columns (key as
    section.field, an unread column, value, flag), no quoting. Rows are counted in the flat list
    of all tokens, so a line with a wrong number of values shifts every later row. Not locked;
    one reader per thread. */
class HeadphoneResourceParserCSV
{
public:
    /** Reads a plain list file into `resource`, then numbers its models. A file that cannot be
        opened leaves `resource` untouched; fields the file does not name keep their values. */
    void readFromFile (std::string const& path, HeadphoneResource& resource);

    /** The same for a list already in memory (a deciphered download), so that no clear copy
        has to be written to disk. */
    void readFromData (const char* data, size_t numBytes, HeadphoneResource& resource);

    /** A new list: a fresh resource read from the bytes, never merged into a list in use. */
    HeadphoneResource readNewList (const char* data, size_t numBytes);

    /** Appends one token per separator: the bytes since the previous separator (or the start).
        Bytes after the last separator are dropped. */
    static void tokenizeInput (char const* data, unsigned long length, char separator, std::vector<std::string>& tokens);

    /** Walks the token rows: header rows up to the first row of section "m0", then model rows,
        a new model whenever the section changes. */
    void parseTokens (HeadphoneResource& resource);

    /** Stores one header field; "number" resizes the model list (to at most 128 models). */
    static void parseHeaderRow (HeadphoneResource& resource, std::string const& field, std::string& value, bool flag);

    /** Stores one model field. */
    static void parseModelRow (HeadphoneModel& model, std::string const& field, std::string& value, bool flag);

private:
    std::vector<std::string> tokens;
};

namespace corvex
{
    using ::HeadphoneModel;
    using ::HeadphoneResource;
    using ::HeadphoneResourceParserCSV;
}

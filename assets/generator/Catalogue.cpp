/*
 * Lists everything the generator stores: 53 response sets (36 stereo headphone EQs, 13 room
 * positions with their angles, three mono loudspeakers and one overall EQ), the two tables that
 * map a model index or impulse-response id to a set name, and every picture with its image asset
 * id, size, PNG format and drawing group. Each list is built once in a function-local static and
 * returned by reference. The two lists built by lambdas check their own counts and throw
 * std::logic_error when an edit breaks them. rateResourceName derives the per-rate names that the
 * generated symbols and getter tables share.
 */
#include "Catalogue.h"

#include <stdexcept>

namespace sonoveil::assetgen
{
// Only 44100 Hz keeps the plain set name; any other rate is appended, so set S at 96000 gives
// S_96000. The generator names both the stored symbols and the getter-table entries through this
// call, so the two match.
std::string rateResourceName (const std::string& setName, int sampleRate)
{
    return sampleRate == 44100 ? setName : setName + "_" + std::to_string (sampleRate);
}

const std::vector<ResponseSet>& getResponseSets()
{
    // Built once by an immediately called lambda; if the count check throws, the static stays
    // uninitialised and the next call runs the lambda again.
    static const std::vector<ResponseSet> sets = []
    {
        std::vector<ResponseSet> result;

        // Headphone EQ sets come first; the order here is storage order, while
        // getHeadphoneModelSets holds the order of model indices.
        for (const char* name : { "AKGK701_60Percent_44", "LCDX_60Percent_44", "LCD1_60Percent_44",
                                  "LCD2_60Percent_44", "LCD2C_60Percent_44", "LCD2C_Closed_60Percent_44",
                                  "LCD3_60Percent_44", "LCD4_60Percent_44", "LCD4z_60Percent_44",
                                  "Audeze_LCD5_60Percent_44", "LCDXC_60Percent_44", "LCDMX4_60Percent_44",
                                  "Euclid_60Percent_44", "LCDX_2021_60Percent_44", "LCDXC_2021_60Percent_44",
                                  "KTQ12_60Percent_44", "KTP16_60Percent_44", "KTQ16_60Percent_44",
                                  "Corvex_KTQ9_60Percent_44", "BeyerdynamicDT770Pro_60Percent_44",
                                  "BeyerdynamicDT990Pro_60Percent_44", "BeyerdynamicDT1770Pro_60Percent_44",
                                  "BeyerdynamicDT1990Pro_60Percent_44", "BeyerdynamicXelentoRemote_60Percent_44",
                                  "BeyerdynamicDT880Pro_60Percent_44", "BeyerdynamicDT700ProX_60Percent_44",
                                  "BeyerdynamicDT900ProX_60Percent_44", "BeyerdynamicDT240Pro_60Percent_44",
                                  "HD600_60Percent_44", "HD650_60Percent_44", "Sennheiser_HD280_60Percent_44",
                                  "MDR7506_60Percent_44", "Model1_60Percent_44", "Model2_60Percent_44",
                                  "Model3_60Percent_44", "Model4_60Percent_44" })
            result.push_back ({ name, ResponseSet::Kind::headphoneEq, 2 });

        // Each room set carries its angles in degrees; an N in a name marks a negative azimuth, as
        // the numbers beside it show.
        const struct { const char* name; double azimuth, elevation; } rooms[] = {
            { "Larkroom_Annex_a0_e0", 0, 0 },         { "Larkroom_Annex_a30_e0", 30, 0 },
            { "Larkroom_Annex_a45_e30", 45, 30 },     { "Larkroom_Annex_a115_e30", 115, 30 },
            { "Larkroom_Annex_a120_e0", 120, 0 },     { "Larkroom_Annex_a150_e0", 150, 0 },
            { "Larkroom_Annex_a150_e20", 150, 20 },   { "Larkroom_Annex_aN30_e0", -30, 0 },
            { "Larkroom_Annex_aN45_e30", -45, 30 },   { "Larkroom_Annex_aN115_e30", -115, 30 },
            { "Larkroom_Annex_aN120_e0", -120, 0 },   { "Larkroom_Annex_aN150_e20", -150, 20 },
            { "Larkroom_Annex_aN165_e0", -165, 0 },
        };

        for (const auto& room : rooms)
            result.push_back ({ room.name, ResponseSet::Kind::room, 2, room.azimuth, room.elevation });

        // The three loudspeaker sets are the only mono ones.
        for (const char* name : { "Larkroom_Annex_ATCSCM12iPro_Mono", "Larkroom_Annex_ATCSCM20_Mono",
                                  "Larkroom_Annex_ATCSCM100BE_Mono" })
            result.push_back ({ name, ResponseSet::Kind::loudspeaker, 1 });

        result.push_back ({ "Larkroom_OverallEQ", ResponseSet::Kind::overallEq, 2 });

        // 36 headphone, 13 room, 3 loudspeaker and 1 overall-EQ set make 53; adding or removing a
        // name without updating this count throws at the first call.
        if (result.size() != 53)
            throw std::logic_error ("response set count");

        return result;
    }();

    return sets;
}

const std::vector<std::string>& getHeadphoneModelSets()
{
    // Indexed by model number. Entries 0 and 1 name the same set, so 36 entries cover 35 distinct
    // sets. The generator emits one getter pointer per entry, in this order.
    static const std::vector<std::string> models {
        "AKGK701_60Percent_44", "AKGK701_60Percent_44", "LCDX_60Percent_44", "LCD1_60Percent_44",
        "LCD2_60Percent_44", "LCD2C_60Percent_44", "LCD2C_Closed_60Percent_44", "LCD3_60Percent_44",
        "LCD4_60Percent_44", "LCD4z_60Percent_44", "Audeze_LCD5_60Percent_44", "LCDXC_60Percent_44",
        "LCDMX4_60Percent_44", "Euclid_60Percent_44", "LCDX_2021_60Percent_44", "LCDXC_2021_60Percent_44",
        "KTQ12_60Percent_44", "KTP16_60Percent_44", "KTQ16_60Percent_44", "Corvex_KTQ9_60Percent_44",
        "BeyerdynamicDT770Pro_60Percent_44", "BeyerdynamicDT990Pro_60Percent_44",
        "BeyerdynamicDT1770Pro_60Percent_44", "BeyerdynamicDT1990Pro_60Percent_44",
        "BeyerdynamicXelentoRemote_60Percent_44", "BeyerdynamicDT700ProX_60Percent_44",
        "BeyerdynamicDT900ProX_60Percent_44", "BeyerdynamicDT240Pro_60Percent_44", "HD600_60Percent_44",
        "HD650_60Percent_44", "Sennheiser_HD280_60Percent_44", "MDR7506_60Percent_44", "Model1_60Percent_44",
        "Model2_60Percent_44", "Model3_60Percent_44", "Model4_60Percent_44",
    };
    return models;
}

const std::vector<std::string>& getImpulseResponseSets()
{
    // Position i holds impulse-response id i + 1: ids 1-13 are the rooms, 14-16 the loudspeakers
    // and 17 the overall EQ, matching the ranges in the library's header.
    static const std::vector<std::string> ids {
        "Larkroom_Annex_a0_e0", "Larkroom_Annex_a30_e0", "Larkroom_Annex_a45_e30", "Larkroom_Annex_a115_e30",
        "Larkroom_Annex_a120_e0", "Larkroom_Annex_a150_e0", "Larkroom_Annex_a150_e20",
        "Larkroom_Annex_aN30_e0", "Larkroom_Annex_aN45_e30", "Larkroom_Annex_aN115_e30",
        "Larkroom_Annex_aN120_e0", "Larkroom_Annex_aN150_e20", "Larkroom_Annex_aN165_e0",
        "Larkroom_Annex_ATCSCM12iPro_Mono", "Larkroom_Annex_ATCSCM20_Mono", "Larkroom_Annex_ATCSCM100BE_Mono",
        "Larkroom_OverallEQ",
    };
    return ids;
}

const std::vector<Picture>& getPictures()
{
    // Ids are handed out in call order, so moving a line renumbers every picture after it.
    static const std::vector<Picture> pictures = []
    {
        using Kind = Picture::Kind;
        using Format = Picture::Format;

        std::vector<Picture> result;
        // The running id that each png or path call takes and then increments; skip advances it
        // without adding a picture.
        int id = firstImageAssetId;

        // Adds a bitmap with the next id. Its group string later chooses the drawing routine, and
        // its format defaults to plain RGBA.
        auto png = [&] (const std::string& name, int width, int height, const std::string& group,
                        Format format = Format::rgba)
        {
            result.push_back ({ id++, name, Kind::png, width, height, format, group });
        };

        // Vector paths have no pixel size and share the group path; the generator writes their
        // command stream instead of a bitmap.
        auto path = [&] (const std::string& name)
        {
            result.push_back ({ id++, name, Kind::path, 0, 0, Format::rgba, "path" });
        };

        auto skip = [&] (int count) { id += count; };

        // The first eleven pictures take ids 18-28.
        png ("Larkroom_Logo", 108, 108, "logo");
        png ("Qnt_Larkroom_Logo_3x", 1236, 189, "logo");
        png ("Qnt_Larkroom_Logo_2x", 824, 126, "logo");
        png ("Larkroom_surround_background_716_2x", 2000, 1000, "studio");
        png ("DorianKessel_StudioMenu_Standalone", 572, 640, "studio");
        png ("Larkroom_WideView", 2000, 1000, "studio");
        png ("Larkroom_ControlView", 2000, 1000, "studio");
        png ("Larkroom_DorianKessel_Portrait", 2000, 1000, "studio");
        png ("Larkroom_MarenTolle_Portrait", 2000, 1000, "studio");
        png ("Dorian_signature", 2218, 537, "signature");
        png ("Maren_signature", 2101, 815, "signature");

        // One fixed order of positions, shared by both size tables: entry i of each table is the
        // pixel size of speakers[i].
        const char* speakers[] = { "L", "R", "C", "LFE", "LS", "RS", "LR", "RR",
                                   "LFH", "RFH", "LSH", "RSH", "LRH", "RRH" };
        const int plainSizes[][2] = { { 75, 177 }, { 75, 177 }, { 42, 63 }, { 60, 60 }, { 147, 174 },
                                      { 147, 177 }, { 333, 403 }, { 333, 403 }, { 69, 75 }, { 69, 75 },
                                      { 205, 172 }, { 205, 172 }, { 465, 377 }, { 465, 377 } };
        // The marked sizes differ from the plain ones only for LR, RR, LSH, RSH, LRH and RRH,
        // which are a few pixels larger.
        const int markedSizes[][2] = { { 75, 177 }, { 75, 177 }, { 42, 63 }, { 60, 60 }, { 147, 174 },
                                       { 147, 177 }, { 333, 408 }, { 333, 408 }, { 69, 75 }, { 69, 75 },
                                       { 210, 174 }, { 210, 174 }, { 468, 384 }, { 468, 384 } };

        // Four looks times fourteen positions: disabled takes ids 29-42, hovered 43-56, muted
        // 57-70 and soloed 71-84. Each group is speaker_ plus the look, which the drawing code
        // reads back.
        for (const char* state : { "disabled", "hovered", "muted", "soloed" })
        {
            // Muted and soloed are the marked looks and use the second size table.
            const bool marked = std::string (state) == "muted" || std::string (state) == "soloed";

            for (int i = 0; i < 14; ++i)
            {
                const auto* size = marked ? markedSizes[i] : plainSizes[i];
                png (std::string ("Larkroom_surround_716_") + speakers[i] + "_" + state, size[0], size[1],
                     std::string ("speaker_") + state);
            }
        }

        // Centre symbols are 40×24 and normal ones 40×40; both loops put the colour in the group,
        // ids 85-90.
        for (const char* colour : { "Blue", "Green", "Red" })
            png (std::string ("Speaker_Center_") + colour + "_2x", 40, 24, std::string ("symbol_") + colour);

        for (const char* colour : { "Blue", "Green", "Red" })
            png (std::string ("Speaker_Normal_") + colour + "_2x", 40, 40, std::string ("symbol_") + colour);

        // The stereo room is 4 pixels taller than the other six room pictures; together they take
        // ids 91-97.
        png ("Surround_Room_20_2x", 766, 476, "room");

        for (const char* format : { "51", "714", "916", "FOA", "SOA", "TOA" })
            png (std::string ("Surround_Room_") + format + "_2x", 766, 472, "room");

        for (int i = 1; i <= 6; ++i)
            png ("Surround_Generic_Tutorial_Scrim_" + std::to_string (i), 3000, 2370, "scrim");

        // Signature scrims take ids 104-109; only page 4 is written as a 4-bit palette PNG.
        for (int i = 1; i <= 6; ++i)
            png ("Surround_Signature_Tutorial_Scrim_" + std::to_string (i), 3000, 2370, "scrim",
                 i == 4 ? Format::palette4 : Format::rgba);

        png ("Sabrel_Logo_2x", 260, 120, "logo");
        png ("Sabrel_Logo_3x", 390, 180, "logo");
        png ("Instagram_Logo_3x", 72, 72, "icon");
        png ("Facebook_Logo_3x", 72, 73, "icon");
        png ("Spotify_Logo_3x", 72, 72, "icon");
        png ("WebGlobe_Logo_3x", 72, 72, "icon");

        for (const char* brand : { "AKG_Icon", "Audeze_Icon", "Apple_Icon", "Corvex_Icon", "Sennheiser_Icon" })
            png (brand, 168, 150, "brand");

        png ("Sony_Logo", 165, 150, "brand");
        png ("Beyerdynamic_Icon", 168, 150, "brand");
        png ("Generic_Icon", 168, 150, "brand");
        png ("HeadphoneGlow", 171, 171, "glow");
        png ("Share_Icon", 48, 57, "icon");

        // The four vector paths take ids 126-129.
        path ("disclosureIconPathData");
        path ("userIconPathData");
        path ("settingsIconPathData");
        path ("shoppingCartIconPathData");

        png ("speakershape2x_png", 40, 58, "icon");
        png ("searchicon2x_png", 30, 30, "icon");
        png ("refresh_icon_png", 168, 168, "icon");
        png ("minilogo2x_png", 24, 32, "logo");
        png ("ear_png", 333, 489, "studio");
        png ("Sonoveil_Wordmark_2x", 1000, 290, "logo");
        png ("Sonoveil_Wordmark_3x", 1500, 435, "logo");

        // Tutorial backgrounds 1-4 take ids 137-140.
        for (int i = 1; i <= 4; ++i)
            png ("Tutorial_Background_" + std::to_string (i), 3000, 2370, "tutorial");

        // These ten headphone pictures are ids 141-150.
        for (const char* name : { "HD600", "HD650", "Sennheiser_HD280", "K701", "Q701", "Model1", "Model2",
                                  "Model3", "Model4", "MDR7506" })
            png (name, 276, 276, "headphone");

        // Ids 151-154 get no picture, so their table slots stay empty and the lookup returns null
        // for them.
        skip (4);

        for (const char* name : { "LCD_1", "LCD_2_Closed", "LCD_2", "LCD_2C", "LCD_3", "LCD_4", "LCD_4z",
                                  "LCD_MX4", "LCD_X", "LCD_XC" })
            png (name, 276, 276, "headphone");

        // The only 828-pixel headphone pictures, ids 165-172.
        for (const char* name : { "EL_8C", "EL_8O", "iSine_10", "iSine_20", "LCD_i3", "LCD_i4", "Sine", "Sine_DX" })
            png (name, 828, 828, "headphone");

        png ("Euclid", 276, 276, "headphone");
        png ("Audeze_LCD5", 276, 276, "headphone");

        // Ids 175-178 stay empty as well.
        skip (4);

        // The three interlaced pictures, ids 179-181.
        for (const char* name : { "KT_Q12_276", "KT_Q16_276", "KT_P16_276" })
            png (name, 276, 276, "headphone", Format::rgbaInterlaced);

        png ("Corvex_KTQ9", 276, 276, "headphone");

        // These eight end at id 190.
        for (const char* name : { "DT770Pro", "DT990Pro", "DT1770Pro", "DT1990Pro", "XelentoRemote",
                                  "DT700ProX", "DT900ProX", "DT240Pro" })
            png (name, 276, 276, "headphone");

        // After id 190 the counter must read 191, with 165 pictures added (173 ids minus the eight
        // skipped); any edit that shifts this throws at the first call.
        if (id != lastImageAssetId + 1 || result.size() != 165)
            throw std::logic_error ("image id table");

        // Carried for completeness; no id reaches them.
        result.push_back ({ 0, "DT880Pro", Kind::png, 276, 276, Format::rgba, "headphone" });
        // Id 0 keeps these out of the generator's id table, but they are still drawn and stored
        // like the others.
        result.push_back ({ 0, "studioimage2x_png", Kind::png, 2000, 1000, Format::rgba, "studio" });
        result.push_back ({ 0, "Tutorial_Surround_Background_3", Kind::png, 3000, 2370, Format::rgba, "tutorial" });

        return result;
    }();

    return pictures;
}
}

// Generates the asset library's content at build time: every stored file is made here, written
// one after another into a blob, and an assembler file gives each one its own read-only symbol
// (.incbin, so no huge C arrays have to be compiled). A generated header declares the symbols
// with their lengths and the lookup tables that the library's entry points use.
//
// usage: sonoveil_assetgen responses|images <output folder> <base name>
//   writes <base name>.bin, <base name>.S and <base name>.h into the output folder. The assembler
//   file is one the compiler preprocesses (.S), so that every flag the build passes it (the
//   definitions, the dependency file) has a use.

#include "Catalogue.h"
#include "Pictures.h"
#include "Responses.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using namespace sonoveil::assetgen;

    struct Resource
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<Resource> makeResponses()
    {
        std::vector<Resource> resources;

        for (const auto& set : getResponseSets())
            for (size_t rate = 0; rate < storedRates.size(); ++rate)
                resources.push_back ({ rateResourceName (set.name, storedRates[rate]),
                                       makeResponseImage (set, storedRates[rate], framesPerRate[rate]) });

        return resources;
    }

    std::vector<Resource> makePictures()
    {
        std::vector<Resource> resources;
        auto files = makePictureFiles (getPictures());

        for (size_t i = 0; i < files.size(); ++i)
            resources.push_back ({ getPictures()[i].name, std::move (files[i]) });

        return resources;
    }

    size_t sizeOf (const std::vector<Resource>& resources, const std::string& name)
    {
        for (const auto& resource : resources)
            if (resource.name == name)
                return resource.bytes.size();

        throw std::logic_error ("no resource " + name);
    }

    std::string getterName (const std::string& setName)
    {
        return "get" + setName + "ImpulseResponse";
    }

    std::string responseTables (const std::vector<Resource>& resources)
    {
        std::ostringstream out;
        out << "namespace sonoveil::assets\n{\n";

        for (const auto& set : getResponseSets())
        {
            out << "[[maybe_unused]] static const void* " << getterName (set.name) << " (int sampleRate, int* numBytes) noexcept\n"
                << "{\n    static constexpr StoredFile files[numStoredRates] {\n";

            for (const int rate : storedRates)
            {
                const auto name = rateResourceName (set.name, rate);
                out << "        { " << name << ", " << sizeOf (resources, name) << " },\n";
            }

            out << "    };\n    return pickByRate (files, sampleRate, numBytes);\n}\n\n";
        }

        out << "static constexpr ResponseGetter headphoneModelGetters[" << getHeadphoneModelSets().size() << "] {\n";

        for (const auto& set : getHeadphoneModelSets())
            out << "    " << getterName (set) << ",\n";

        out << "};\n\nstatic constexpr ResponseGetter impulseResponseGetters[" << getImpulseResponseSets().size() << "] {\n";

        for (const auto& set : getImpulseResponseSets())
            out << "    " << getterName (set) << ",\n";

        out << "};\n}\n";
        return out.str();
    }

    std::string imageTable (const std::vector<Resource>& resources)
    {
        std::vector<std::string> slots (lastImageAssetId - firstImageAssetId + 1);

        for (const auto& picture : getPictures())
            if (picture.id > 0)
                slots[static_cast<size_t> (picture.id - firstImageAssetId)] = picture.name;

        std::ostringstream out;
        out << "namespace sonoveil::assets\n{\n"
            << "static constexpr int firstImageAssetId = " << firstImageAssetId << ";\n"
            << "static constexpr int lastImageAssetId = " << lastImageAssetId << ";\n\n"
            << "static constexpr StoredFile imageFiles[" << slots.size() << "] {\n";

        int id = firstImageAssetId;

        for (const auto& name : slots)
        {
            if (name.empty())
                out << "    { nullptr, 0 }, // " << id << ": no image\n";
            else
                out << "    { " << name << ", " << sizeOf (resources, name) << " }, // " << id << "\n";

            ++id;
        }

        out << "};\n}\n";
        return out.str();
    }

    std::string quotedForAssembler (const std::string& path)
    {
        std::string quoted = "\"";

        for (const char c : path)
        {
            if (c == '"' || c == '\\')
                quoted += '\\';

            quoted += c;
        }

        return quoted + "\"";
    }

    /** Writes through a temporary file, so that an interrupted run never leaves a half-written
        output with a fresh time stamp. */
    template <typename WriteContent>
    void writeFile (const std::filesystem::path& path, WriteContent&& writeContent)
    {
        auto temporary = path;
        temporary += ".part";

        {
            std::ofstream stream (temporary, std::ios::binary | std::ios::trunc);
            writeContent (stream);

            if (! stream)
                throw std::runtime_error ("cannot write " + temporary.string());
        }

        std::filesystem::rename (temporary, path);
    }

    void writeOutputs (const std::vector<Resource>& resources, const std::filesystem::path& folder,
                       const std::string& baseName, const std::string& tables)
    {
        std::filesystem::create_directories (folder);
        const auto blobPath = std::filesystem::absolute (folder / (baseName + ".bin"));

        std::ostringstream assembler, header;
        size_t offset = 0;

        assembler << "/* Generated by the asset generator: every stored file as a hidden read-only symbol. */\n"
                  << "    .section .rodata." << baseName << ",\"a\",@progbits\n";

        header << "// Generated by the asset generator: do not edit.\n#pragma once\n\n#include \"assets/AssetStore.h\"\n\n";

        for (const auto& resource : resources)
        {
            assembler << "    .balign 16\n"
                      << "    .globl " << resource.name << "\n"
                      << "    .hidden " << resource.name << "\n"
                      << "    .type " << resource.name << ", @object\n"
                      << "    .size " << resource.name << ", " << resource.bytes.size() << "\n"
                      << resource.name << ":\n"
                      << "    .incbin " << quotedForAssembler (blobPath.string()) << ", " << offset << ", "
                      << resource.bytes.size() << "\n";

            header << "SONOVEIL_STORED_RESOURCE (" << resource.name << ");\n";
            offset += resource.bytes.size();
        }

        assembler << "    .section .note.GNU-stack,\"\",@progbits\n";
        header << "\n" << tables;

        writeFile (blobPath, [&] (std::ofstream& stream)
        {
            for (const auto& resource : resources)
                stream.write (reinterpret_cast<const char*> (resource.bytes.data()), static_cast<std::streamsize> (resource.bytes.size()));
        });

        writeFile (folder / (baseName + ".S"), [&] (std::ofstream& stream) { stream << assembler.str(); });
        writeFile (folder / (baseName + ".h"), [&] (std::ofstream& stream) { stream << header.str(); });
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s responses|images <output folder> <base name>\n", argv[0]);
        return 2;
    }

    try
    {
        const std::string mode = argv[1];

        if (mode == "responses")
        {
            const auto resources = makeResponses();
            writeOutputs (resources, argv[2], argv[3], responseTables (resources));
        }
        else if (mode == "images")
        {
            // JUCE's fonts and glyph caches live in singletons that its shutdown releases.
            const juce::ScopedJuceInitialiser_GUI juce;
            const auto resources = makePictures();
            writeOutputs (resources, argv[2], argv[3], imageTable (resources));
        }
        else
        {
            std::fprintf (stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "asset generation failed: %s\n", e.what());
        return 1;
    }

    return 0;
}

#pragma once

#include "service/HeadphoneResource.h"

namespace sonoveil::test
{
    /** A downloaded headphone list made in code: models with their final indexes, as the
        list's reader leaves them. */
    struct HeadphoneListBuilder
    {
        HeadphoneResource resource;

        HeadphoneListBuilder()
        {
            resource.brands = { "AKG", "Audeze", "Corvex", "beyerdynamic", "Sennheiser", "Sony", "Other Headphones", "Acme" };
        }

        HeadphoneModel& add (const std::string& name, const std::string& brand, int index, const std::string& library = {})
        {
            HeadphoneModel model;
            model.name = name;
            model.brand = brand;
            model.type = "Open-Back";
            model.position = index;
            model.dylib_x86 = library;
            resource.models.push_back (model);
            return resource.models.back();
        }
    };
}

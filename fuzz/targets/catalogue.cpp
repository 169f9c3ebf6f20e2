// The catalogue from any JSON text, with one story sheet beside it; then every lookup the
// screens make with indices from outside (a partner's "Info" record).
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "model/app_data.h"

BF_FUZZ_TARGET(catalogue) {
    bf_fuzz::quietGameLog();
    static const std::string contentDir = [] {
        auto dir = bf_fuzz::scratchDir() / "catalogue";
        bf_fuzz::writeFile(dir / "stories" / "Tiny.csv",
                           "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n"
                           "0,None,None,,Title,1,,,,,\n1,None,None,\"Logic,Quit\",Action,,,,,,\n");
        return dir.string();
    }();
    using Brightfield::AppData;
    AppData catalogue = AppData::Parse(std::string(bf_fuzz::text(data, size)), contentDir, "fuzz");
    for (int index : {-1, 0, 1, 1 << 30}) {
        (void)AppData::At(catalogue.faces, index);
        (void)AppData::At(catalogue.bodies, index);
        (void)AppData::At(catalogue.hairs, index);
        (void)AppData::At(catalogue.skins, index);
        (void)AppData::At(catalogue.flags, index);
        (void)AppData::At(catalogue.sports, index);
        (void)AppData::At(catalogue.scenarios, index);
    }
    for (const auto& language : catalogue.languages) (void)catalogue.getLanguageData(language.language);
    (void)catalogue.getLanguageData("");
    (void)catalogue.getLanguageData("Arabic");
    for (const auto& pack : catalogue.scenarios)
        if (!pack.scenario) std::abort();  // never null once loaded
    return 0;
}

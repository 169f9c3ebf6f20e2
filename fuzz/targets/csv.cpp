// The CSV reader under every ragged-row policy: any text gives rows or an error that names a
// place inside the text, never both.
#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/io/csv.h"

BF_FUZZ_TARGET(csv) {
    bf_fuzz::quietGameLog();
    const std::string_view text = bf_fuzz::text(data, size);
    for (auto ragged : {platform::CsvRagged::Keep, platform::CsvRagged::Pad, platform::CsvRagged::Error}) {
        platform::CsvTable table = platform::parseCsv(text, {ragged});
        if (!table.ok()) {
            if (!table.rows.empty()) std::abort();
            (void)table.error->describe();
            continue;
        }
        if (ragged != platform::CsvRagged::Keep && !table.rows.empty())
            for (const auto& row : table.rows)
                if (row.size() != table.rows.front().size()) std::abort();
    }
    return 0;
}

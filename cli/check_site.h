#pragma once

#include "site/reader.h"

namespace lorevane::cli {

// check-site: reads the first listing page of every category, page 2 of the first category that
// has one, the first results page of a search for the first two characters of the first novel's
// title, and that novel's post and download pages, and reports how often each of the site's
// patterns matched, as a table or (with `json`) one JSON document. Returns the exit code: 0 when
// every page showed what it must, 1 when a page came back without it (the pattern and the
// address named), 3 when a page could not be fetched at all or the site answered it with an HTTP
// error status.
int check_site(const site::Reader& reader, bool json);

}  // namespace lorevane::cli

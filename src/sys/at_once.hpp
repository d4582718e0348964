#pragma once
// Work spread over a few threads at once, for runs of child programs that each take a
// share of a list: the measures of loudness, the looks at shots.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace tavrin::proc {

// `count` items cut into runs of at most `per_run`, as many runs as `at_once` at the
// least (while there are items for them), the items spread evenly: [first, last) each.
std::vector<std::pair<std::size_t, std::size_t>> shares(std::size_t count, std::size_t per_run, std::size_t at_once);

// Calls work(i) for every i below `count`, up to `at_once` at a time: the calling thread
// and helper threads each take the next i until none is left. No new i is taken once
// `stop` answers true (asked by one thread at a time). The helpers' children join the
// calling thread's process group, as its own do; where no thread can be started the
// caller does it all. Returns when every call has ended.
void at_once(std::size_t count, std::size_t at_once, const std::function<void(std::size_t)>& work,
             const std::function<bool()>& stop = {});

}  // namespace tavrin::proc

#include "tools/zqr-render/BlockScheduler.h"

#include <cstddef>
#include <numeric>
#include <utility>

namespace zqrrender
{
BlockScheduler::BlockScheduler (int numInstances, uint64_t seed) : order ((std::size_t) (numInstances > 0 ? numInstances : 0)), state (seed)
{
    std::iota (order.begin(), order.end(), 0);
}

uint64_t BlockScheduler::nextRandom()
{
    // splitmix64: fully specified here, so the order is the same with every standard library.
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

const std::vector<int>& BlockScheduler::nextOrder()
{
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap (order[i - 1], order[(std::size_t) (nextRandom() % i)]);
    return order;
}
} // namespace zqrrender

#pragma once

#include <cstdint>
#include <vector>

namespace zqrrender
{
// The order in which a host runs its tracks changes from block to block (parallel audio
// threads finish in any order). This reproduces that with a fixed seed, so renders stay
// deterministic while the plug-ins never see one fixed order.
class BlockScheduler
{
public:
    explicit BlockScheduler (int numInstances, uint64_t seed = 0x5a51d0c7e2b14f93ull);

    // A fresh permutation of 0 .. numInstances-1 for the next block.
    const std::vector<int>& nextOrder();

private:
    uint64_t nextRandom();

    std::vector<int> order;
    uint64_t state;
};
} // namespace zqrrender

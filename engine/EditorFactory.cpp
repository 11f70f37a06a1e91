/*
 * Keeps one process-wide editor factory pointer in an atomic, so registering and reading need no
 * lock.
 */
#include "engine/EditorFactory.h"

#include <atomic>

namespace sonoveil
{
namespace
{
    std::atomic<EditorFactory> registeredFactory { nullptr };
}

void registerEditorFactory (EditorFactory factory) noexcept
{
    registeredFactory.store (factory);
}

EditorFactory getEditorFactory() noexcept
{
    return registeredFactory.load();
}
} // namespace sonoveil

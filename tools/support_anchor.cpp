// Keeps the support library non-empty before any tool adds to it.
namespace tool_support_anchor {
int anchor = 0;
}

// Only the carrier of the precompiled header the GoogleTest programs share.

# The picture checks read the kit's widgets.
set(SUPPORT_MODULE OrluneUI)

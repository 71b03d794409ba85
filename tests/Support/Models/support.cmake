set(SUPPORT_MODULE OrluneModels)

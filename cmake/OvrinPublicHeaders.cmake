# Which headers a host gets: every framework header but the few that only the
# framework's own sources include, and of the plug-in's only the exported
# classes (OBJProducerImpl.h is the run's inner state). Read by the install
# rules and by the packaging test.
set(OVRIN_FRAMEWORK_PRIVATE_HEADERS IndexHashTable.h PolygonMaker.h PolygonMemory.h UnicodeConversion.h)
set(OVRIN_PRODUCER_PUBLIC_HEADERS OBJProducer.h OBJProducerExport.h OBJProducerOptions.h)

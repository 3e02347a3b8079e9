#!/usr/bin/python3
"""Writes tests/data/model/small.cif, the mmCIF form of small.pdb, with python3-gemmi.

Run once; the output is committed. The model reader must give the same atom list from
either file.
"""
import os
import gemmi

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'model')
st = gemmi.read_structure(os.path.join(here, 'small.pdb'))
st.setup_entities()
doc = st.make_mmcif_document()
doc.write_file(os.path.join(here, 'small.cif'))

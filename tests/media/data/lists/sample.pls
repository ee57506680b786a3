[playlist]
File1=one.mp3
Title1=First
Length1=62
File2=two.mp3
NumberOfEntries=2
Version=2

[playlist]
Title2=Second
File2=b.mp3
Length1=-1
File1=a.mp3
Length2=30
Title1=First
File=bare.mp3
Title=Bare title
